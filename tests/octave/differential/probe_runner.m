1;  % A script file: Octave runs it from the command line.

% The Octave side of the probe's differential test. Each line of the cases
% file is "<id><TAB><questions><TAB><Octave expression>", the questions
% "scalar,elements" or "elements"; for each, this builds the value, hands it
% to the probe and writes what the probe answered, one line each:
%
%   <id> report <n> <n> ...        the probe's whole report, column-major
%   <id> scalar <hi> <lo>          mxGetScalar's bits, or
%   <id> scalar-error <message>    Octave's own error from it
%   <id> elements <hi> <lo>        mxGetNumberOfElements, or
%   <id> elements-error <message>
%   <id> build-error <message>     the expression could not be evaluated
%
% and first "call0 report ..." for a bare call (no output asked, the answer
% read from ans). The last line is "end".
%
% Usage: octave-cli --norc --no-gui -q probe_runner.m <probe dir> <cases file> <answers file>

function text = one_line(message)
    text = strrep(strrep(message, "\r", ' '), "\n", ' ');
end

function write_answer(out, id, name, question, value)
    try
        [answer, ~] = host_probe(question, value);
        fprintf(out, '%s %s %d %d\n', id, name, answer(1), answer(2));
    catch err
        fprintf(out, '%s %s-error %s\n', id, name, one_line(err.message));
    end
end

args = argv();
if numel(args) ~= 3
    fprintf(2, 'usage: probe_runner.m <probe dir> <cases file> <answers file>\n');
    exit(2);
end
addpath(args{1});
addpath(fileparts(mfilename('fullpath')));  % sparse_at.m
probe_file = fullfile(args{1}, 'host_probe.mex');
if ~strcmp(canonicalize_file_name(which('host_probe')), canonicalize_file_name(probe_file))
    fprintf(2, 'probe_runner: host_probe does not resolve to %s\n', probe_file);
    exit(2);
end
cases = fopen(args{2}, 'r');
out = fopen(args{3}, 'w');
if cases < 0 || out < 0
    fprintf(2, 'probe_runner: cannot open the cases or the answers file\n');
    exit(2);
end

host_probe(1);
fprintf(out, 'call0 report%s\n', sprintf(' %d', ans));

while true
    line = fgetl(cases);
    if ~ischar(line)
        break;
    end
    tabs = find(line == "\t", 2);
    id = line(1:tabs(1) - 1);
    questions = strsplit(line(tabs(1) + 1:tabs(2) - 1), ',');
    try
        value = eval(line(tabs(2) + 1:end));
    catch err
        fprintf(out, '%s build-error %s\n', id, one_line(err.message));
        continue;
    end
    report = host_probe(value);
    fprintf(out, '%s report%s\n', id, sprintf(' %d', report));
    if any(strcmp(questions, 'scalar'))
        write_answer(out, id, 'scalar', 1, value);
    end
    if any(strcmp(questions, 'elements'))
        write_answer(out, id, 'elements', 2, value);
    end
end
fprintf(out, 'end\n');
if fclose(out) ~= 0
    fprintf(2, 'probe_runner: writing the answers failed\n');
    exit(1);
end
exit(0);
