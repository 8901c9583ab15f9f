% The messages that end a registration call from Octave's command line.
% Octave reports a message given to mexErrMsgTxt as "<function name>: <text>",
% and it leaves the call by throwing through the module's frames, so every
% case here also shows that nothing on the module's way to mexErrMsgTxt
% needs clean-up. Run by run_suite.m, which puts the module and support/ on
% the path.

## The four messages a command line can reach, exactly as Octave shows them.
%!error <^halvern_block_zeta: MEX level2 S-function "halvern_block_zeta" must be called with at least 4 right hand arguments$>
%! halvern_block_zeta([], [], []);
%!error <^halvern_block_zeta: MEX level2 S-function "halvern_block_zeta" called with too many left hand arguments$>
%! [sizes, extra] = halvern_block_zeta([], [], [], 0);
%!error <^halvern_block_zeta: The 4th right hand argument, FLAG, passed to MEX level2 S-function "halvern_block_zeta" must be an integer$>
%! halvern_block_zeta([], [], [], 0.5);
%!error <^halvern_block_zeta: Invalid flag passed to MEX level2 S-function "halvern_block_zeta"$>
%! halvern_block_zeta([], [], [], 3);

## Which check speaks first, and that a bare call or a full call ends the
## same way as one with an output.
%!test
%! params = {1, 0.01, 3, int32([0 1 2]), 10};
%! cases = {
%!   % intent                                                 nout  right-hand arguments     message
%!   'no arguments at all'                                       1, {},                        'too_few_rhs'
%!   'three arguments, bare call'                                0, {[], [], []},              'too_few_rhs'
%!   'three arguments and two outputs: the argument count first' 2, {[], [], []},              'too_few_rhs'
%!   'two outputs, valid nine-argument call'                     2, [{[], [], [], 0}, params], 'too_many_lhs'
%!   'three outputs'                                             3, {[], [], [], 0},           'too_many_lhs'
%!   'two outputs and a bad FLAG: the output count first'        2, {[], [], [], 0.5},         'too_many_lhs'
%!   'bad FLAG in a full nine-argument call'                     1, [{[], [], [], 0.5}, params], 'flag_not_integer'
%!   'FLAG 3 in a full nine-argument call'                       0, [{[], [], [], 3}, params], 'invalid_flag'
%! };
%! assert_message_rows(cases);

## FLAG must be one real numeric element holding a whole number in the
## signed 32-bit range; then it must be 0.
%!test
%! cases = {
%!   % intent                                                 nout  right-hand arguments     message
%!   'FLAG [0 0]: a 1-by-2 array is not one element'             1, {[], [], [], [0 0]},       'flag_not_integer'
%!   'FLAG [0; 0]: nor is a 2-by-1 one'                          1, {[], [], [], [0; 0]},      'flag_not_integer'
%!   'FLAG zeros(1, 1, 2): nor one of three dimensions'          1, {[], [], [], zeros(1, 1, 2)}, 'flag_not_integer'
%!   'FLAG []: no element'                                       1, {[], [], [], []},          'flag_not_integer'
%!   'FLAG complex(0, 0) is complex'                             1, {[], [], [], complex(0, 0)}, 'flag_not_integer'
%!   'FLAG 1i is complex'                                        1, {[], [], [], 1i},          'flag_not_integer'
%!   'FLAG ''a'': a char is not numeric'                         1, {[], [], [], 'a'},         'flag_not_integer'
%!   'FLAG char(0): not even the character with code 0'          1, {[], [], [], char(0)},     'flag_not_integer'
%!   'FLAG true: a logical is not numeric'                       1, {[], [], [], true},        'flag_not_integer'
%!   'FLAG false: nor a logical 0'                               1, {[], [], [], false},       'flag_not_integer'
%!   'FLAG {0}: a cell is not numeric'                           1, {[], [], [], {0}},         'flag_not_integer'
%!   'FLAG 0.5 is no integer'                                    1, {[], [], [], 0.5},         'flag_not_integer'
%!   'FLAG -0.5 is no integer, though it truncates to 0'         1, {[], [], [], -0.5},        'flag_not_integer'
%!   'FLAG NaN is no integer'                                    1, {[], [], [], NaN},         'flag_not_integer'
%!   'FLAG Inf is no integer'                                    1, {[], [], [], Inf},         'flag_not_integer'
%!   'FLAG -Inf is no integer'                                   1, {[], [], [], -Inf},        'flag_not_integer'
%!   'FLAG 2^31 is just beyond int32'                            1, {[], [], [], 2^31},        'flag_not_integer'
%!   'FLAG -2^31 - 1 is just below int32'                        1, {[], [], [], -2^31 - 1},   'flag_not_integer'
%!   'FLAG 2^32: would wrap to 0 if cast carelessly'             1, {[], [], [], 2^32},        'flag_not_integer'
%!   'FLAG int64(2^40) is an integer beyond int32'               1, {[], [], [], int64(2^40)}, 'flag_not_integer'
%!   'FLAG single(0.5) is no integer'                            1, {[], [], [], single(0.5)}, 'flag_not_integer'
%!   'FLAG 3 is not the registration flag'                       1, {[], [], [], 3},           'invalid_flag'
%!   'FLAG -2^31 is an integer, but not 0'                       1, {[], [], [], -2^31},       'invalid_flag'
%!   'FLAG 2^31 - 1 is an integer, but not 0'                    1, {[], [], [], 2^31 - 1},    'invalid_flag'
%!   'FLAG int8(3) is not the registration flag'                 1, {[], [], [], int8(3)},     'invalid_flag'
%!   'FLAG int32(-2^31), read as its own class'                  1, {[], [], [], int32(-2^31)}, 'invalid_flag'
%! };
%! assert_message_rows(cases);

## The FLAG values that are the integer 0.
%!test
%! no_params = block_sizes();
%! cases = {
%!   'FLAG -0.0 is 0'                                            1, {[], [], [], -0},          no_params
%!   'FLAG int8(0) is the integer 0'                             1, {[], [], [], int8(0)},     no_params
%!   'FLAG int32(0) is the integer 0'                            1, {[], [], [], int32(0)},    no_params
%!   'FLAG single(0) is the integer 0'                           1, {[], [], [], single(0)},   no_params
%!   'FLAG single(-0) is 0'                                      1, {[], [], [], single(-0)},  no_params
%!   'FLAG uint64(0) is the integer 0'                           1, {[], [], [], uint64(0)},   no_params
%! };
%! assert_sizes_rows(cases);

## Many calls left by the host's exception, then normal ones: a module that
## kept state between calls, or needed clean-up on the way out, would answer
## differently once the host had thrown through it many times.
%!test
%! for k = 1:500
%!   try
%!     halvern_block_zeta([], [], [], 0.5);
%!   catch
%!   end
%!   try
%!     halvern_block_zeta([], [], []);
%!   catch
%!   end
%! end
%! [no_params, queued] = block_sizes();
%! assert(sizes_problem(halvern_block_zeta([], [], [], 0), no_params), '');
%! assert(sizes_problem(halvern_block_zeta([], [], [], 0, 1, 0.01, 3, int32([0 1 2]), 10), queued), '');
