% text = sizes_problem(actual, expected)
% Empty when actual is the expected sizes vector: a full, real 38-by-1
% double column equal element by element. Otherwise one entry per fault, so
% a failure says which element is off and by how much.
function text = sizes_problem(actual, expected)
    if ~isnumeric(actual) || ~isequal(size(actual), [38 1])
        text = sprintf('expected a 38x1 column, got a %s of size %s', class(actual), mat2str(size(actual)));
        return;
    end
    faults = {};
    if ~isa(actual, 'double') || ~isreal(actual) || issparse(actual)
        faults{end + 1} = sprintf('expected a full real double column, got %s%s%s', ...
                                  ifelse_text(issparse(actual), 'sparse ', ''), ...
                                  ifelse_text(isreal(actual), '', 'complex '), class(actual));
    end
    for i = find(double(actual(:)) ~= expected(:))'
        faults{end + 1} = sprintf('element %d is %.17g, expected %.17g', i, actual(i), expected(i));
    end
    text = strjoin(faults, '; ');
end

function t = ifelse_text(condition, a, b)
    if condition, t = a; else, t = b; end
end
