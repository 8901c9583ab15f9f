1;  % A script file: Octave runs it from the command line.

% Runs every *_tests.m file beside this script through Octave's own test
% function, against the module built in the directory given, and closes with
% one line "N passed, M failed", N and M counting test blocks over all files.
%
% Usage: octave-cli --norc --no-gui -q run_suite.m <directory holding halvern_block_zeta.mex>
% Exits 0 when every block passed, 1 when any failed (or a file held no
% tests), 2 when it cannot start. A block that crashes the module takes
% Octave down with it, which fails the run as well.
%
% At exit Octave 7 may print "error: ignoring const execution_exception&
% while preparing to exit"; it is Octave's own and leaves the exit status as
% it is.

args = argv();
if numel(args) ~= 1
    fprintf(2, 'usage: run_suite.m <directory holding halvern_block_zeta.mex>\n');
    exit(2);
end
module_file = fullfile(args{1}, 'halvern_block_zeta.mex');
if ~isfile(module_file)
    fprintf(2, 'run_suite: no module file at %s\n', module_file);
    exit(2);
end
suite_dir = fileparts(mfilename('fullpath'));
addpath(args{1});
addpath(fullfile(suite_dir, 'support'));
% The name must resolve to this build's file, not to one elsewhere on the path.
found = which('halvern_block_zeta');
if ~strcmp(canonicalize_file_name(found), canonicalize_file_name(module_file))
    fprintf(2, 'run_suite: halvern_block_zeta resolves to "%s", not %s\n', found, module_file);
    exit(2);
end

test_files = sort(glob(fullfile(suite_dir, '*_tests.m')));
if isempty(test_files)
    fprintf(2, 'run_suite: no *_tests.m files in %s\n', suite_dir);
    exit(2);
end

passed = 0;
failed = 0;
for k = 1:numel(test_files)
    % With a file id, test runs every block of the file, prints each failing
    % block with its error, and answers the counts instead of stopping.
    [file_passed, file_total] = test(test_files{k}, 'quiet', stdout);
    [~, name] = fileparts(test_files{k});
    printf('%s: %d of %d passed\n', name, file_passed, file_total);
    if file_total == 0
        printf('%s: FAIL, the file has no test blocks\n', name);
        failed += 1;
    end
    passed += file_passed;
    failed += file_total - file_passed;
end

printf('%d passed, %d failed\n', passed, failed);
exit(double(failed > 0));
