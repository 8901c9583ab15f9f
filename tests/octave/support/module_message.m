% text = module_message(name)
% The whole message that ends a registration call from the command line, as
% Octave reports it: Octave puts the function's name and ": " before the text
% the module gives mexErrMsgTxt. Names: 'too_few_rhs', 'too_many_lhs',
% 'flag_not_integer', 'invalid_flag'.
function text = module_message(name)
    label = 'MEX level2 S-function "halvern_block_zeta"';
    switch name
        case 'too_few_rhs'
            text = [label ' must be called with at least 4 right hand arguments'];
        case 'too_many_lhs'
            text = [label ' called with too many left hand arguments'];
        case 'flag_not_integer'
            text = ['The 4th right hand argument, FLAG, passed to ' label ' must be an integer'];
        case 'invalid_flag'
            text = ['Invalid flag passed to ' label];
        otherwise
            error('module_message: no message named "%s"', name);
    end
    text = ['halvern_block_zeta: ' text];
end
