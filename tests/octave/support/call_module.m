% out = call_module(nout, args)
% Calls the module with the right-hand arguments args (a cell) and nout
% left-hand ones, and answers the first. With nout 0 the call is a bare
% statement, as at the prompt, and the answer is what it left in ans.
function out = call_module(nout, args)
    if nout == 0
        halvern_block_zeta(args{:});
        out = ans;  % where a bare call leaves its result
    else
        outs = cell(1, nout);
        [outs{:}] = halvern_block_zeta(args{:});
        out = outs{1};
    end
end
