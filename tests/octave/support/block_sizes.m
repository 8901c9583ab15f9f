% [no_params, queued, single_mode] = block_sizes()
% The three sizes vectors a command-line registration call can answer.
%   no_params    fewer or more than five dialog parameters: the set-up stops
%                after declaring their number, so only that (element 8), the
%                record version (element 20) and the option bit of the
%                registration (element 24) are set;
%   queued       five parameters, transmit mode 3: one input port (4), one
%                sample time (7), one pointer work element for the circular
%                transmit buffer (11), the block's options 0x20 with 0x2000
%                (24) and the command-line port-count flag (32);
%   single_mode  five parameters, transmit mode 1 or any mode but 3: the
%                same without the work element.
function [no_params, queued, single_mode] = block_sizes()
    no_params = sizes_with([8 5; 20 5200229; 24 hex2dec('2000')]);
    queued = sizes_with([4 1; 7 1; 8 5; 11 1; 20 5200229; 24 hex2dec('2020'); 32 2]);
    single_mode = sizes_with([4 1; 7 1; 8 5; 20 5200229; 24 hex2dec('2020'); 32 2]);
end
