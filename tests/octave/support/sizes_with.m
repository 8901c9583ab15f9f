% v = sizes_with(pairs)
% The sizes vector of a command-line call: a 38-by-1 column of zeros except
% for the given (element, value) rows, elements counted from 1 as Octave
% counts them.
function v = sizes_with(pairs)
    v = zeros(38, 1);
    if ~isempty(pairs)
        v(pairs(:, 1)) = pairs(:, 2);
    end
end
