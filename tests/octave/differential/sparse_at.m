% s = sparse_at(rows, columns, values, m, n)
% The m-by-n sparse array holding values at (rows, columns), counted from 1,
% made by assignment into spalloc: sparse(rows, columns, values, m, n)
% refuses some row counts that spalloc takes, such as one whose rows times
% columns wraps around 2^64.
function s = sparse_at(rows, columns, values, m, n)
    s = spalloc(m, n, numel(values));
    for k = 1:numel(values)
        s(rows(k), columns(k)) = values(k);
    end
end
