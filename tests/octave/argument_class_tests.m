% Arguments of every class Octave can hand a MEX function, in every position
% of a command-line registration call. A command-line call reads three
% arguments: the second (is it the host's mark?), the fourth (FLAG) and, with
% five parameters, the seventh (TxMode, through the host's mxGetScalar). The
% others are held as handles and never read. Whatever the class, the call
% must answer soundly and read nothing past an argument's data; run_suite.m
% runs this file under valgrind as well, where such a read fails the run.
% Run by run_suite.m, which puts the module and support/ on the path.

## The arguments the module never reads in a command-line call: a value of
## any class there leaves the answer of a full call in mode 3 as it is.
%!test
%! [~, queued] = block_sizes();
%! % One value of each class other than a full real double; each row: name, value.
%! others = {
%!   'int8',     int8([3 1])
%!   'int32',    int32(3)
%!   'single',   single(3)
%!   'logical',  true
%!   'char',     'abc'
%!   'sparse',   sparse([0 3; 5200229 0])
%!   'empty',    []
%!   'cell',     {3, 5200229}
%!   'struct',   struct('TxMode', {3, 1})
%!   'function handle', @sin
%! };
%! base = {[], [], [], 0, 1, 0.01, 3, int32([0 1 2]), 10};
%! unread = [1 3 5 6 8 9];  % t, u, Module, SampleTime, Buffers, FifoQueueLength
%! cases = cell(0, 4);
%! for position = unread
%!   for k = 1:rows(others)
%!     rhs = base;
%!     rhs{position} = others{k, 2};
%!     cases(end + 1, :) = {sprintf('%s in argument %d', others{k, 1}, position), 1, rhs, queued};
%!   end
%! end
%! assert_sizes_rows(cases);

## The second argument: only a full real double column of two rows can be the
## host's mark. Anything else is a command-line call, however much it looks
## like the mark. An array of another class read as doubles, or a sparse one,
## whose data holds only its stored values, would be read past its data or
## give an "address" to follow. The address here, 1 MiB, is one the module
## would follow (whole, aligned, beyond the first page) and that Octave has
## not mapped, so the rows with it crash Octave if the class is not checked.
%!test
%! [no_params, queued] = block_sizes();
%! mark = [2^20; 5200229];  % a plausible address and the record version
%! cases = {
%!   % intent                                            nout  right-hand arguments                     expected
%!   'int8 column of two rows'                              1, {[], int8([0; 1]), [], 0},                  no_params
%!   'int32 mark: 8 bytes, the address would be garbage'    1, {[], int32(mark), [], 0},                   no_params
%!   'single mark: both values exact in single'             1, {[], single(mark), [], 0},                  no_params
%!   'int32 2-by-2 whose bytes are the mark as doubles'     1, {[], reshape(typecast(mark, 'int32'), 2, 2), [], 0}, no_params
%!   'char 2-by-4 whose bytes are the mark as doubles'      1, {[], reshape(char(typecast(mark, 'uint16')), 2, 4), [], 0}, no_params
%!   'logical column of two rows'                           1, {[], [true; true], [], 0},                  no_params
%!   'char column of two rows'                              1, {[], ['a'; 'b'], [], 0},                    no_params
%!   'sparse column, one stored value: none to read second' 1, {[], sparse([0; 5200229]), [], 0},         no_params
%!   'sparse mark: both values stored'                      1, {[], sparse(mark), [], 0},                  no_params
%!   'sparse 2-by-2 whose stored values read as a mark'     1, {[], sparse([1 0; 0 5200229]), [], 0},      no_params
%!   'empty'                                                1, {[], [], [], 0},                            no_params
%!   'empty of two rows'                                    1, {[], zeros(2, 0), [], 0},                   no_params
%!   'cell of two rows holding the mark'                    1, {[], num2cell(mark), [], 0},                no_params
%!   'struct array of two rows'                             1, {[], struct('a', {4096; 5200229}), [], 0},  no_params
%!   'int32 mark, with five parameters'                     1, {[], int32(mark), [], 0, 1, 0.01, 3, int32([0 1 2]), 10}, queued
%!   'sparse mark, with five parameters'                    1, {[], sparse(mark), [], 0, 1, 0.01, 3, int32([0 1 2]), 10}, queued
%! };
%! assert_sizes_rows(cases);

## FLAG of another class: a numeric one is read by its own element type and
## must hold the integer 0; any other class is not numeric. A sparse FLAG
## counts its elements as rows x columns without wrapping around.
%!test
%! stored_three = spalloc(8534232742868171, 4323, 1);
%! stored_three(1, 1) = 3;
%! cases = {
%!   % intent                                            nout  right-hand arguments          message
%!   'int8(3): numeric, read as int8, not 0'                1, {[], [], [], int8(3)},          'invalid_flag'
%!   'int32(7)'                                             1, {[], [], [], int32(7)},         'invalid_flag'
%!   'single(3)'                                            1, {[], [], [], single(3)},        'invalid_flag'
%!   'single(2^31): beyond int32'                           1, {[], [], [], single(2^31)},     'flag_not_integer'
%!   'int8([0 0]): two elements'                            1, {[], [], [], int8([0 0])},      'flag_not_integer'
%!   'logical false: not numeric'                           1, {[], [], [], false},            'flag_not_integer'
%!   'char ''0'': not numeric'                              1, {[], [], [], '0'},              'flag_not_integer'
%!   'sparse(3): numeric, not 0'                            1, {[], [], [], sparse(3)},        'invalid_flag'
%!   'sparse(0.5)'                                          1, {[], [], [], sparse(0.5)},      'flag_not_integer'
%!   'sparse([0 0]): two elements'                          1, {[], [], [], sparse([0 0])},    'flag_not_integer'
%!   'sparse logical: not numeric'                          1, {[], [], [], sparse(false)},    'flag_not_integer'
%!   'sparse complex'                                       1, {[], [], [], sparse(1i)},       'flag_not_integer'
%!   'sparse whose rows x columns wraps to 1: not one element' 1, {[], [], [], spalloc(8534232742868171, 4323, 1)}, 'flag_not_integer'
%!   'the same holding a stored 3'                          1, {[], [], [], stored_three},     'flag_not_integer'
%!   'empty int8: no element'                               1, {[], [], [], int8([])},         'flag_not_integer'
%!   'empty cell'                                           1, {[], [], [], {}},               'flag_not_integer'
%!   'cell {0}'                                             1, {[], [], [], {0}},              'flag_not_integer'
%!   'struct with field 0'                                  1, {[], [], [], struct('a', 0)},   'flag_not_integer'
%!   'empty struct'                                         1, {[], [], [], struct([])},       'flag_not_integer'
%!   'function handle'                                      1, {[], [], [], @sin},             'flag_not_integer'
%! };
%! assert_message_rows(cases);
%! no_params = block_sizes();
%! cases = {
%!   'int8(0)'                                              1, {[], [], [], int8(0)},          no_params
%!   'int32(0)'                                             1, {[], [], [], int32(0)},         no_params
%!   'single(0)'                                            1, {[], [], [], single(0)},        no_params
%!   'sparse(0): nothing stored, still the integer 0'       1, {[], [], [], sparse(0)},        no_params
%!   'sparse 0 left by multiplying a stored 5 by 0'         1, {[], [], [], sparse(5) * 0},    no_params
%!   'sparse 0 with room for three stored values'           1, {[], [], [], spalloc(1, 1, 3)}, no_params
%! };
%! assert_sizes_rows(cases);

## TxMode of another class: the host's mxGetScalar gives its first element as
## a double, so a numeric, logical or char TxMode selects the mode of that
## number (a char by its code, not by the digit it shows).
%!test
%! [~, queued, single_mode] = block_sizes();
%! p = @(tx_mode) {[], [], [], 0, 1, 0.01, tx_mode, int32([0 1 2]), 10};
%! cases = {
%!   % intent                                            nout  right-hand arguments          expected
%!   'int8(3)'                                              1, p(int8(3)),                    queued
%!   'int8(1)'                                              1, p(int8(1)),                    single_mode
%!   'int32(3)'                                             1, p(int32(3)),                   queued
%!   'int32([3 0]): the first element'                      1, p(int32([3 0])),               queued
%!   'single(3)'                                            1, p(single(3)),                  queued
%!   'single(3.5) truncates to 3'                           1, p(single(3.5)),                queued
%!   'uint64(3)'                                            1, p(uint64(3)),                  queued
%!   'logical true is 1'                                    1, p(true),                       single_mode
%!   'char ''3'' is its code 51, not mode 3'                1, p('3'),                        single_mode
%!   'char(3) is the code 3'                                1, p(char(3)),                    queued
%!   'sparse(3)'                                            1, p(sparse(3)),                  queued
%!   'sparse(1)'                                            1, p(sparse(1)),                  single_mode
%! };
%! assert_sizes_rows(cases);

## TxMode with no number in it: Octave's own mxGetScalar refuses an empty
## array, a cell, a struct or a function handle with its own error and ends the call there; the
## module is left by that error halfway through its set-up, with nothing to
## clean up, and answers the next call as before.
%!test
%! [~, queued, single_mode] = block_sizes();
%! p = @(tx_mode) {[], [], [], 0, 1, 0.01, tx_mode, int32([0 1 2]), 10};
%! cases = {
%!   % intent         TxMode          Octave's message
%!   'empty double',  [],             '^invalid conversion from real matrix to real scalar$'
%!   'empty int8',    int8([]),       '^invalid conversion from int8 matrix to real scalar$'
%!   'empty char',    '',             '^invalid conversion from character matrix to real scalar$'
%!   'cell',          {3},            'wrong type argument ''cell''$'
%!   'empty cell',    {},             'wrong type argument ''cell''$'
%!   'struct',        struct('a', 3), 'wrong type argument ''scalar struct''$'
%!   'function handle', @sin,         'wrong type argument ''function handle''$'
%! };
%! problems = cell(rows(cases), 1);
%! for k = 1:rows(cases)
%!   [~, tx_mode, pattern] = cases{k, :};
%!   try
%!     halvern_block_zeta(p(tx_mode){:});
%!     problems{k} = 'the call returned';
%!   catch err
%!     if isempty(regexp(err.message, pattern, 'once'))
%!       problems{k} = sprintf('message "%s" does not match /%s/', err.message, pattern);
%!     end
%!   end
%!   after = sizes_problem(halvern_block_zeta(p(3){:}), queued);
%!   if ~isempty(after)
%!     problems{k} = [problems{k} ' then the next call: ' after];
%!   end
%! end
%! assert_rows_pass(cases(:, 1), problems);
