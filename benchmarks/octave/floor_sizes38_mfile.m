% The m-file floor of the registration call in GNU Octave: a function that
% returns the same 38-by-1 sizes vector as the block's command-line call
% with the benchmark's parameters (transmit mode 3), filled in place.
function v = floor_sizes38_mfile(varargin)
    v = zeros(38, 1);
    v([4 7 8 11 20 24 32]) = [1 1 5 1 5200229 8224 2];
end
