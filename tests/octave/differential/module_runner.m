1;  % A script file: Octave runs it from the command line.

% The Octave side of the block module's differential test. Each line of the
% cases file is "<id><TAB><nout><TAB><Octave expression of a cell>"; each is
% a command-line call of the module with nout outputs (0: a bare call, the
% answer read from ans) and the cell's elements as right-hand arguments.
% One line each is written:
%
%   <id> sizes <rows> <columns> <class> <complex> <sparse> <v> <v> ...
%   <id> error <message>           the call ended with this message
%   <id> none                      a bare call that left nothing in ans
%   <id> build-error <message>     the arguments could not be evaluated
%
% The last line is "end".
%
% Usage: octave-cli --norc --no-gui -q module_runner.m <module dir> <cases file> <answers file>

function text = one_line(message)
    text = strrep(strrep(message, "\r", ' '), "\n", ' ');
end

function [has_answer, answer] = bare_call(rhs)
    halvern_block_zeta(rhs{:});
    has_answer = exist('ans', 'var') == 1;
    answer = [];
    if has_answer
        answer = ans;
    end
end

function [has_answer, answer] = call_module(nout, rhs)
    if nout == 0
        [has_answer, answer] = bare_call(rhs);
    else
        outs = cell(1, nout);
        [outs{:}] = halvern_block_zeta(rhs{:});
        has_answer = true;
        answer = outs{1};
    end
end

args = argv();
if numel(args) ~= 3
    fprintf(2, 'usage: module_runner.m <module dir> <cases file> <answers file>\n');
    exit(2);
end
addpath(args{1});
addpath(fileparts(mfilename('fullpath')));  % sparse_at.m
module_file = fullfile(args{1}, 'halvern_block_zeta.mex');
if ~strcmp(canonicalize_file_name(which('halvern_block_zeta')), canonicalize_file_name(module_file))
    fprintf(2, 'module_runner: halvern_block_zeta does not resolve to %s\n', module_file);
    exit(2);
end
cases = fopen(args{2}, 'r');
out = fopen(args{3}, 'w');
if cases < 0 || out < 0
    fprintf(2, 'module_runner: cannot open the cases or the answers file\n');
    exit(2);
end

while true
    line = fgetl(cases);
    if ~ischar(line)
        break;
    end
    tabs = find(line == "\t", 2);
    id = line(1:tabs(1) - 1);
    nout = str2double(line(tabs(1) + 1:tabs(2) - 1));
    try
        rhs = eval(line(tabs(2) + 1:end));
    catch err
        fprintf(out, '%s build-error %s\n', id, one_line(err.message));
        continue;
    end
    try
        [has_answer, answer] = call_module(nout, rhs);
    catch err
        fprintf(out, '%s error %s\n', id, one_line(err.message));
        continue;
    end
    if ~has_answer
        fprintf(out, '%s none\n', id);
        continue;
    end
    values = [];
    if isnumeric(answer)
        values = full(real(double(answer(:))));
    end
    fprintf(out, '%s sizes %d %d %s %d %d%s\n', id, rows(answer), columns(answer), class(answer), ...
            iscomplex(answer), issparse(answer), sprintf(' %.17g', values));
end
fprintf(out, 'end\n');
if fclose(out) ~= 0
    fprintf(2, 'module_runner: writing the answers failed\n');
    exit(1);
end
exit(0);
