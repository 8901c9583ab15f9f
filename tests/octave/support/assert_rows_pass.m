% assert_rows_pass(intents, problems)
% Fails the current test when any row of a case table has a problem (a
% non-empty text), naming every failing row by its intent, so that one run
% shows all the rows that are off and not just the first.
function assert_rows_pass(intents, problems)
    failing = find(~cellfun(@isempty, problems(:)))';
    if isempty(failing)
        return;
    end
    lines = arrayfun(@(i) sprintf('  row "%s": %s', intents{i}, problems{i}), failing, 'UniformOutput', false);
    error('%d of %d rows failed:\n%s', numel(failing), numel(problems), strjoin(lines, "\n"));
end
