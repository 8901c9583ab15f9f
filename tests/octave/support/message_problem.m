% text = message_problem(nout, args, expected)
% Empty when the call (see call_module) ends with exactly the message
% expected, both as the caught error and as lasterr. Otherwise says how it
% ended instead.
function text = message_problem(nout, args, expected)
    text = '';
    try
        call_module(nout, args);
        text = 'the call returned instead of ending with a message';
    catch err
        if ~strcmp(err.message, expected)
            text = sprintf('message was\n      "%s"\n    expected\n      "%s"', err.message, expected);
        elseif ~strcmp(lasterr(), expected)
            text = sprintf('lasterr was "%s"', lasterr());
        end
    end
end
