// The CAN Transmit block's table of methods, handed to the protocol layer.

#include "host_interface/block_methods.h"

#include "can_tx_block.h"

constinit const BlockMethods blockMethods = {
    .initializeSizes = mdlInitializeSizes,
    .setInputPortDataType = mdlSetInputPortDataType,
    .setDefaultPortDataTypes = mdlSetDefaultPortDataTypes,
    .rtw = mdlRTW,
    .initializeSampleTimes = mdlInitializeSampleTimes,
    .outputs = mdlOutputs,
    .terminate = mdlTerminate,
};
