1;  % A script file: the functions below are local to it, the run follows them.

% The block's command-line registration call in GNU Octave, timed in one run
% against its floors: an empty MEX entry (Octave's own cost of calling a MEX
% file), a minimal MEX entry that only returns a filled 38-by-1 vector, a
% MEX entry that makes exactly the library calls such a registration call
% needs (floor_required_work), and an m-file function that returns the same
% vector. All are called with the
% same nine arguments. Each is timed in rounds of many calls, interleaved,
% and the fastest round of each counts; the cost of the bare loop is taken
% out. Prints the time per call and the ratios.
%
% Usage: octave-cli --no-gui --norc --no-window-system --no-history \
%            benchmarks/octave/registration_timing.m <module dir> <floor dir> [calls] [rounds]
% The module directory holds halvern_block_zeta.mex, the floor directory
% floor_empty.mex, floor_sizes38.mex and floor_required_work.mex
% (build/benchmarks/floors).

function t = timeLoop(n, a)
    tic;
    for i = 1:n
    end
    t = toc;
end

function t = timeModule(n, a)
    tic;
    for i = 1:n
        v = halvern_block_zeta(a{:});
    end
    t = toc;
end

function t = timeSizes38(n, a)
    tic;
    for i = 1:n
        v = floor_sizes38(a{:});
    end
    t = toc;
end

function t = timeRequired(n, a)
    tic;
    for i = 1:n
        v = floor_required_work(a{:});
    end
    t = toc;
end

function t = timeEmpty(n, a)
    tic;
    for i = 1:n
        floor_empty(a{:});
    end
    t = toc;
end

function t = timeMfile(n, a)
    tic;
    for i = 1:n
        v = floor_sizes38_mfile(a{:});
    end
    t = toc;
end

args = argv();
if numel(args) < 2
    fprintf(2, 'usage: registration_timing.m <module dir> <floor dir> [calls] [rounds]\n');
    exit(2);
end
addpath(args{1});
addpath(args{2});
addpath(fileparts(mfilename('fullpath')));
calls = 20000;
rounds = 7;
if numel(args) >= 3, calls = str2double(args{3}); end
if numel(args) >= 4, rounds = str2double(args{4}); end

% Module 1, SampleTime 0.01, TxMode 3, Buffers int32 [0 1 2], FifoQueueLength 10.
a = {[], [], [], 0, 1, 0.01, 3, int32([0 1 2]), 10};

% The floors must answer what the module answers.
expected = halvern_block_zeta(a{:});
if ~isequal(floor_sizes38(a{:}), expected) || ~isequal(floor_required_work(a{:}), expected) ...
        || ~isequal(floor_sizes38_mfile(a{:}), expected)
    fprintf(2, 'a floor does not return the module''s sizes vector\n');
    exit(1);
end

names = {'loop', 'module', 'sizes38', 'empty', 'mfile', 'required'};
timers = {@timeLoop, @timeModule, @timeSizes38, @timeEmpty, @timeMfile, @timeRequired};
best = inf(1, numel(names));
for r = 1:rounds
    for k = 1:numel(names)
        best(k) = min(best(k), timers{k}(calls, a));
    end
end
perCall = (best - best(1)) / calls * 1e6;  % microseconds, bare loop taken out
module = perCall(2);
sizes38 = perCall(3);
emptyEntry = perCall(4);
mfile = perCall(5);
required = perCall(6);

printf('GNU Octave %s, %d calls per round, fastest of %d rounds, bare loop (%.3f us) taken out\n', ...
       OCTAVE_VERSION, calls, rounds, best(1) / calls * 1e6);
printf('%-46s %9s\n', 'call (9 arguments)', 'us/call');
printf('%-46s %9.3f\n', 'halvern_block_zeta, command-line registration', module);
printf('%-46s %9.3f\n', 'floor_sizes38 (MEX, returns the 38x1 vector)', sizes38);
printf('%-46s %9.3f\n', 'floor_required_work (MEX, the required calls)', required);
printf('%-46s %9.3f\n', 'floor_empty (MEX, returns nothing)', emptyEntry);
printf('%-46s %9.3f\n', 'floor_sizes38_mfile (m-file, same vector)', mfile);
printf('ratios: module / required-work MEX %.3f (goal 1.02), module / 38x1 MEX %.3f, module / empty MEX %.3f, module / m-file %.3f (goal < 1)\n', ...
       module / required, module / sizes38, module / emptyEntry, module / mfile);
printf('module beyond the required-work MEX: %.3f us per call; beyond the 38x1 MEX: %.3f us\n', ...
       module - required, module - sizes38);
