% The sizes vector that a registration call from Octave's command line
% answers. Octave is an independent host: its own mxArray, mxGetScalar and
% mexErrMsgTxt, and the module built exactly as for any other host.
% Elements are counted from 1, as Octave counts them.
% Run by run_suite.m, which puts the module and support/ on the path.

%!shared with_params
%! % The nine right-hand arguments of a full call with the given TxMode; the
%! % vectors it can answer are those of support/block_sizes.m.
%! with_params = @(tx_mode) {[], [], [], 0, 1, 0.01, tx_mode, int32([0 1 2]), 10};

## The call a person makes to read the block's sizes, and its whole answer.
%!test
%! s = halvern_block_zeta([], [], [], 0, 1, 0.01, 3, int32([0 1 2]), 10);
%! assert(size(s), [38 1]);
%! assert(class(s), 'double');
%! assert(isreal(s) && ~issparse(s), 'the sizes vector must be a full real column');
%! expected = zeros(38, 1);
%! expected([4 7 11]) = 1;
%! expected(8) = 5;
%! expected(20) = 5200229;
%! expected(24) = 8224;
%! expected(32) = 2;
%! assert(s, expected);

## Element by element for four, six and nine right-hand arguments, in
## transmit modes 1 and 3: only a call with exactly five parameters gets past
## the set-up's count test, and only there does TxMode count.
%!test
%! [no_params, queued, single_mode] = block_sizes();
%! cases = {
%!   % intent                                              nout  right-hand arguments                 expected
%!   'four arguments: no parameters'                          1, {[], [], [], 0},                      no_params
%!   'six arguments: two parameters of five'                  1, {[], [], [], 0, 1, 0.01},             no_params
%!   'six arguments holding 3 where TxMode would be'          1, {[], [], [], 0, 3, 3},                no_params
%!   'seven arguments, TxMode 3 in its place: still too few'  1, {[], [], [], 0, 1, 0.01, 3},          no_params
%!   'eight arguments, TxMode 3: one parameter short'         1, {[], [], [], 0, 1, 0.01, 3, 0},       no_params
%!   'nine arguments, TxMode 3'                               1, with_params(3),                       queued
%!   'nine arguments, TxMode 1'                               1, with_params(1),                       single_mode
%!   'ten arguments, TxMode 3: one parameter too many'        1, [with_params(3), {0}],                no_params
%! };
%! assert_sizes_rows(cases);

## A call with no left-hand argument: the host still supplies the first
## left-hand slot, and the vector lands in ans.
%!test
%! [no_params, queued, single_mode] = block_sizes();
%! cases = {
%!   'bare call, four arguments'                               0, {[], [], [], 0},   no_params
%!   'bare call, nine arguments, TxMode 3'                     0, with_params(3),    queued
%!   'bare call, nine arguments, TxMode 1'                     0, with_params(1),    single_mode
%! };
%! assert_sizes_rows(cases);

%!test
%! [~, queued] = block_sizes();
%! % ans is written by the bare call itself, not left over from before.
%! ans = 'left over';
%! halvern_block_zeta([], [], [], 0, 1, 0.01, 3, int32([0 1 2]), 10);
%! assert(ans, queued);

## TxMode is truncated toward zero; codes other than 1 and 3 give the input
## width 1 and no work element, which leaves the sizes as in mode 1.
%!test
%! [no_params, queued, single_mode] = block_sizes();
%! cases = {
%!   'TxMode 3.9 truncates to 3'                               1, with_params(3.9),   queued
%!   'TxMode 1.5 truncates to 1'                               1, with_params(1.5),   single_mode
%!   'TxMode 2.99 truncates to 2, not 3'                       1, with_params(2.99),  single_mode
%!   'TxMode -3 is not 3'                                      1, with_params(-3),    single_mode
%!   'TxMode 0'                                                1, with_params(0),     single_mode
%!   'TxMode 2'                                                1, with_params(2),     single_mode
%!   'TxMode 4'                                                1, with_params(4),     single_mode
%!   'TxMode NaN: no mode at all'                              1, with_params(NaN),   single_mode
%!   'TxMode Inf saturates, far from 3'                        1, with_params(Inf),   single_mode
%!   'TxMode 2^32 + 3 saturates, does not wrap to 3'           1, with_params(2^32 + 3), single_mode
%!   'TxMode [3 1]: its first element counts'                  1, with_params([3 1]), queued
%!   'TxMode [1; 3]: its first element counts'                 1, with_params([1; 3]), single_mode
%!   'TxMode 3 + 1i: the real part counts'                     1, with_params(3 + 1i), queued
%! };
%! assert_sizes_rows(cases);

## Where the trust ends: the protocol hands the host's record over as a
## number, and the module follows the address of a well-formed mark. It
## takes as a command-line call only an address no record can have, tested
## as given: not a whole number, in the first page (below 4096), not aligned
## to the record, or beyond every user address space (2^57 here). A plausible forged address is still followed
## and reaches whatever memory it names, so these rows use only addresses
## that are certainly no record, and no one should type such a mark by hand.
## Nor is a plausible address followed when the rest of the mark is wrong.
%!test
%! [no_params, queued, single_mode] = block_sizes();
%! cases = {
%!   'forged mark, address 1: misaligned, in the first page'   1, {[], [1; 5200229], [], 0},        no_params
%!   'forged mark, address 4088: aligned, in the first page'   1, {[], [4088; 5200229], [], 0},     no_params
%!   'forged mark, address 65535: misaligned'                  1, {[], [65535; 5200229], [], 0},    no_params
%!   'forged mark, 1 MiB + 0.5: no whole number'               1, {[], [2^20 + 0.5; 5200229], [], 0}, no_params
%!   'forged mark, 1 MiB + 4: misaligned for the record'       1, {[], [2^20 + 4; 5200229], [], 0}, no_params
%!   'forged mark, address 2^57: beyond every user space'      1, {[], [2^57; 5200229], [], 0},     no_params
%!   'forged mark, address 2^63'                               1, {[], [2^63; 5200229], [], 0},     no_params
%!   'forged mark, address 0'                                  1, {[], [0; 5200229], [], 0},        no_params
%!   'forged mark, address 0.5'                                1, {[], [0.5; 5200229], [], 0},      no_params
%!   'forged mark, negative address'                           1, {[], [-4096; 5200229], [], 0},    no_params
%!   'forged mark, NaN address'                                1, {[], [NaN; 5200229], [], 0},      no_params
%!   'forged mark, infinite address'                           1, {[], [Inf; 5200229], [], 0},      no_params
%!   'forged mark, address beyond any pointer'                 1, {[], [2^64; 5200229], [], 0},     no_params
%!   'forged mark, address 0, with five parameters'            1, [{[], [0; 5200229], [], 0}, with_params(3)(5:end)], queued
%!   'version off by a half is no mark'                        1, {[], [4096; 5200229.5], [], 0},   no_params
%!   'three rows is no mark'                                   1, {[], [4096; 5200229; 0], [], 0},  no_params
%!   'a 2-by-0 array is no mark'                               1, {[], zeros(2, 0), [], 0},         no_params
%!   'a row [4096 5200229] is no mark: one row'                1, {[], [4096 5200229], [], 0},      no_params
%!   'complex [4096; 5200229] is no mark'                      1, {[], complex([4096; 5200229], [0; 0]), [], 0}, no_params
%! };
%! assert_sizes_rows(cases);
