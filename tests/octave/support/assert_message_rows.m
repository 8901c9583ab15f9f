% assert_message_rows(cases)
% Walks a table of calls that must end with one of the module's messages.
% Each row: intent, number of left-hand arguments, right-hand arguments (a
% cell), the message's name as module_message knows it.
function assert_message_rows(cases)
    problems = cell(rows(cases), 1);
    for k = 1:rows(cases)
        [~, nout, rhs, name] = cases{k, :};
        problems{k} = message_problem(nout, rhs, module_message(name));
    end
    assert_rows_pass(cases(:, 1), problems);
end
