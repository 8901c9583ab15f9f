% assert_sizes_rows(cases)
% Walks a table of calls that must answer a sizes vector. Each row: intent,
% number of left-hand arguments (0: a bare call, the answer read from ans),
% right-hand arguments (a cell), the expected 38-by-1 vector.
function assert_sizes_rows(cases)
    problems = cell(rows(cases), 1);
    for k = 1:rows(cases)
        [~, nout, rhs, expected] = cases{k, :};
        try
            problems{k} = sizes_problem(call_module(nout, rhs), expected);
        catch err
            problems{k} = ['unexpected error: ' err.message];
        end
    end
    assert_rows_pass(cases(:, 1), problems);
end
