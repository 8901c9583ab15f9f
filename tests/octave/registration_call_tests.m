1;  % A script file: the functions below are local to it, the checks follow them.

% The registration call as a person makes it from the host's command line,
% in GNU Octave: an independent host with its own mxArray and its own
% mexErrMsgTxt, which leaves the call by throwing a C++ exception through the
% module's frames. Every case below that ends in a message therefore also
% shows that nothing on the module's way to mexErrMsgTxt needs clean-up.
%
% Usage: octave-cli --no-gui --norc --no-window-system --no-history \
%            registration_call_tests.m <directory holding halvern_block_zeta.mex>
% Exits 0 when every check passed, 1 otherwise, 2 when it cannot start.

% The sizes vector of a command-line call: 38 zeros except for the given
% one-based (element, value) pairs.
function v = sizesWith(pairs)
    v = zeros(38, 1);
    v(pairs(:, 1)) = pairs(:, 2);
end

% One entry per differing element, so a failure says where the vector is off.
function text = sizesDifference(actual, expected)
    if ~isnumeric(actual) || ~isequal(size(actual), [38 1])
        text = sprintf('expected a 38x1 column, got a %s of size %s', class(actual), mat2str(size(actual)));
        return;
    end
    lines = {};
    if ~strcmp(class(actual), 'double') || ~isreal(actual)
        lines{end + 1} = sprintf('expected real double, got %s%s', ...
                                 pick(isreal(actual), '', 'complex '), class(actual));
    end
    for i = find(actual(:) ~= expected(:))'
        lines{end + 1} = sprintf('element %d (1-based) is %.17g, expected %.17g', i, actual(i), expected(i));
    end
    text = strjoin(lines, '; ');
end

function t = pick(condition, a, b)
    if condition, t = a; else, t = b; end
end

% Counts one check and prints its line; an empty problem is a pass.
function [passed, failed] = tally(passed, failed, intent, problem)
    if isempty(problem)
        passed += 1;
        printf('ok    %s\n', intent);
    else
        failed += 1;
        printf('FAIL  %s: %s\n', intent, problem);
    end
end

% Calls the module with nout outputs, or with none and then reads ans, as a
% bare call at the prompt does. Answers the first output.
function out = callModule(nout, args)
    if nout == 0
        halvern_block_zeta(args{:});
        out = ans;  % where a bare call leaves its result
    else
        outs = cell(1, nout);
        [outs{:}] = halvern_block_zeta(args{:});
        out = outs{1};
    end
end

% ---------------------------------------------------------------------------
args = argv();
if numel(args) < 1
    fprintf(2, 'usage: registration_call_tests.m <directory holding halvern_block_zeta.mex>\n');
    exit(2);
end
moduleDir = args{1};
moduleFile = fullfile(moduleDir, 'halvern_block_zeta.mex');
if ~isfile(moduleFile)
    fprintf(2, 'registration_call_tests: no module file at %s\n', moduleFile);
    exit(2);
end
addpath(moduleDir);
% The name must resolve to this build's file, not to one elsewhere on the path.
found = which('halvern_block_zeta');
if ~strcmp(canonicalize_file_name(found), canonicalize_file_name(moduleFile))
    fprintf(2, 'registration_call_tests: halvern_block_zeta resolves to "%s", not %s\n', found, moduleFile);
    exit(2);
end

passed = 0;
failed = 0;

% Octave reports a message given to mexErrMsgTxt as "<function name>: <text>";
% everything after that prefix is the module's own text.
hostPrefix = 'halvern_block_zeta: ';
moduleLabel = 'MEX level2 S-function "halvern_block_zeta"';
MSG_TOO_FEW_RHS = [moduleLabel ' must be called with at least 4 right hand arguments'];
MSG_TOO_MANY_LHS = [moduleLabel ' called with too many left hand arguments'];
MSG_FLAG_NOT_INTEGER = ['The 4th right hand argument, FLAG, passed to ' moduleLabel ' must be an integer'];
MSG_INVALID_FLAG = ['Invalid flag passed to ' moduleLabel];

% With fewer than five dialog parameters the set-up stops after declaring
% their number, so only that, the record version and the registration's
% option bit are set.
SIZES_NO_PARAMS = sizesWith([8 5; 20 5200229; 24 hex2dec('2000')]);
% Five parameters, transmit mode 3: one input, one sample time, one pointer
% work vector (the circular buffer), the block's options 0x20 with 0x2000,
% and the command-line port-count flag.
SIZES_QUEUED = sizesWith([4 1; 7 1; 8 5; 11 1; 20 5200229; 24 hex2dec('2020'); 32 2]);
SIZES_SINGLE = SIZES_QUEUED;  % transmit mode 1: the same without the pointer work vector
SIZES_SINGLE(11) = 0;

% --- Calls that answer the sizes vector --------------------------------------
% Each row: intent, number of outputs (0: bare call, result in ans),
% right-hand arguments, expected vector.
params = @(txMode) {1, 0.01, txMode, int32([0 1 2]), 10};
sizesCases = {
    'four arguments: sizes only',                     1, {[], [], [], 0},                  SIZES_NO_PARAMS
    'bare call: the vector still lands in ans',       0, {[], [], [], 0},                  SIZES_NO_PARAMS
    'two parameters of five: set-up stops early',     1, {[], [], [], 0, 1, 0.01},         SIZES_NO_PARAMS
    'five parameters, transmit mode 3',               1, [{[], [], [], 0}, params(3)],     SIZES_QUEUED
    'five parameters, transmit mode 1',               1, [{[], [], [], 0}, params(1)],     SIZES_SINGLE
    'transmit mode 3.9 truncates to 3',               1, [{[], [], [], 0}, params(3.9)],   SIZES_QUEUED
    'transmit mode as int8(3), read by the host',     1, [{[], [], [], 0}, params(int8(3))], SIZES_QUEUED
    'FLAG int8(0) is the integer 0',                  1, {[], [], [], int8(0)},            SIZES_NO_PARAMS
    'FLAG single(0) is the integer 0',                1, {[], [], [], single(0)},          SIZES_NO_PARAMS
    'FLAG uint64(0) is the integer 0',                1, {[], [], [], uint64(0)},          SIZES_NO_PARAMS
    'FLAG -0 is 0',                                   1, {[], [], [], -0},                 SIZES_NO_PARAMS
    % A second argument that looks like the host's mark but names no record
    % must be taken as a command-line call; taking it as a record would crash.
    'forged mark, address 0',                         1, {[], [0; 5200229], [], 0},        SIZES_NO_PARAMS
    'forged mark, address 0.5 truncates to 0',        1, {[], [0.5; 5200229], [], 0},      SIZES_NO_PARAMS
    'forged mark, negative address',                  1, {[], [-4096; 5200229], [], 0},    SIZES_NO_PARAMS
    'forged mark, NaN address',                       1, {[], [NaN; 5200229], [], 0},      SIZES_NO_PARAMS
    'forged mark, infinite address',                  1, {[], [Inf; 5200229], [], 0},      SIZES_NO_PARAMS
    'forged mark, address beyond any pointer',        1, {[], [2^64; 5200229], [], 0},     SIZES_NO_PARAMS
    'forged mark, address 0, with five parameters',   1, [{[], [0; 5200229], [], 0}, params(3)], SIZES_QUEUED
    % Not the mark at all: the address is never looked at, so a plausible
    % one must not be followed.
    'version off by a half is no mark',               1, {[], [4096; 5200229.5], [], 0},   SIZES_NO_PARAMS
    'three rows is no mark',                          1, {[], [4096; 5200229; 0], [], 0},  SIZES_NO_PARAMS
    'a 2-by-0 array is no mark',                      1, {[], zeros(2, 0), [], 0},         SIZES_NO_PARAMS
};
for k = 1:rows(sizesCases)
    [intent, nout, rhs, expected] = sizesCases{k, :};
    try
        actual = callModule(nout, rhs);
        problem = sizesDifference(actual, expected);
    catch err
        problem = ['unexpected error: ' err.message];
    end
    [passed, failed] = tally(passed, failed, intent, problem);
end

% --- Calls that end with a message -------------------------------------------
% Each row: intent, number of outputs, right-hand arguments, the module's text.
errorCases = {
    'three arguments',                                1, {[], [], []},                    MSG_TOO_FEW_RHS
    'no arguments at all',                            1, {},                              MSG_TOO_FEW_RHS
    'three arguments and two outputs: count of arguments first', 2, {[], [], []},         MSG_TOO_FEW_RHS
    'two outputs',                                    2, {[], [], [], 0},                 MSG_TOO_MANY_LHS
    'two outputs, valid nine-argument call',          2, [{[], [], [], 0}, params(3)],    MSG_TOO_MANY_LHS
    'FLAG 0.5 is no integer',                         1, {[], [], [], 0.5},               MSG_FLAG_NOT_INTEGER
    'FLAG [0 0] is not one element',                  1, {[], [], [], [0 0]},             MSG_FLAG_NOT_INTEGER
    'FLAG [] is not one element',                     1, {[], [], [], []},                MSG_FLAG_NOT_INTEGER
    'FLAG ''a'' is not numeric',                      1, {[], [], [], 'a'},               MSG_FLAG_NOT_INTEGER
    'FLAG true is not numeric',                       1, {[], [], [], true},              MSG_FLAG_NOT_INTEGER
    'FLAG {0} is not numeric',                        1, {[], [], [], {0}},               MSG_FLAG_NOT_INTEGER
    'FLAG complex(0,0) is complex',                   1, {[], [], [], complex(0, 0)},     MSG_FLAG_NOT_INTEGER
    'FLAG NaN is no integer',                         1, {[], [], [], NaN},               MSG_FLAG_NOT_INTEGER
    'FLAG Inf is no integer',                         1, {[], [], [], Inf},               MSG_FLAG_NOT_INTEGER
    'FLAG 2^31 is beyond int32',                      1, {[], [], [], 2147483648},        MSG_FLAG_NOT_INTEGER
    'FLAG int64(2^40) is an integer beyond int32',    1, {[], [], [], int64(2^40)},       MSG_FLAG_NOT_INTEGER
    'FLAG single(0.5) is no integer',                 1, {[], [], [], single(0.5)},       MSG_FLAG_NOT_INTEGER
    'FLAG 3 is not the registration flag',            1, {[], [], [], 3},                 MSG_INVALID_FLAG
    'FLAG -2^31 is an integer, but not 0',            1, {[], [], [], -2147483648},       MSG_INVALID_FLAG
    'FLAG int8(3) is not the registration flag',      1, {[], [], [], int8(3)},           MSG_INVALID_FLAG
};
for k = 1:rows(errorCases)
    [intent, nout, rhs, text] = errorCases{k, :};
    expected = [hostPrefix text];
    problem = '';
    try
        callModule(nout, rhs);
        problem = 'the call returned instead of ending with a message';
    catch err
        if ~strcmp(err.message, expected)
            problem = sprintf('message was\n        "%s"\n      expected\n        "%s"', err.message, expected);
        elseif ~strcmp(lasterr(), expected)
            problem = sprintf('lasterr was "%s"', lasterr());
        end
    end
    [passed, failed] = tally(passed, failed, intent, problem);
end

% --- Many calls left by the host's exception, then normal ones ----------------
% A module that kept state, or needed clean-up on the way out, would answer
% differently once the host had thrown through it many times.
intent = 'after 500 calls ended by messages, calls answer as before';
problem = '';
for k = 1:500
    try
        halvern_block_zeta([], [], [], 0.5);
    catch
    end
    try
        halvern_block_zeta([], [], []);
    catch
    end
end
try
    problem = [sizesDifference(halvern_block_zeta([], [], [], 0), SIZES_NO_PARAMS) ...
               sizesDifference(halvern_block_zeta([], [], [], 0, params(3){:}), SIZES_QUEUED)];
catch err
    problem = ['unexpected error: ' err.message];
end
[passed, failed] = tally(passed, failed, intent, problem);

printf('%d passed, %d failed\n', passed, failed);
exit(pick(failed == 0, 0, 1));
