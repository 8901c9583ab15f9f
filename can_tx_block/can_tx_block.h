// The CAN Transmit block's methods. The registration call installs them in a
// host record's method tables; each reads and writes only the record it is
// given and reports failure through the error status.
#pragma once

#include <cstdint>

#include "host_interface/sfunction_record.h"

// Dialog parameters, by position; all five are not tunable.
enum : int32_t {
    PARAM_MODULE = 0,             // CAN module number
    PARAM_SAMPLE_TIME = 1,        // period, or period and offset
    PARAM_TX_MODE = 2,            // transmit mode
    PARAM_BUFFERS = 3,            // message buffers, as 32-bit integers
    PARAM_FIFO_QUEUE_LENGTH = 4,  // length of the transmit FIFO queue
    NUM_DIALOG_PARAMS = 5,
};

// Transmit mode 3 queues messages in a circular buffer held in one PWork element.
constexpr int32_t TX_MODE_DYNAMIC = 1;
constexpr int32_t TX_MODE_QUEUED = 3;

// Set-up: parameters, data types, ports, sizes and options.
void mdlInitializeSizes(SFcnRecord* S);
// Makes sure CAN_MESSAGE_EXTENDED and CAN_MESSAGE_STANDARD are registered.
void registerCanMessageTypes(SFcnRecord* S);

// Negotiation of the input's data type.
bool isCanMessageType(const SFcnRecord* S, int32_t dataTypeId);
void mdlSetInputPortDataType(SFcnRecord* S, int32_t port, int32_t dataTypeId);
void mdlSetDefaultPortDataTypes(SFcnRecord* S);

// Sample time and the run-time methods, which have no work in simulation.
void mdlInitializeSampleTimes(SFcnRecord* S);
void mdlOutputs(SFcnRecord* S);
void mdlTerminate(SFcnRecord* S);

// Code generation: the block's settings and, in transmit mode 3, its PWork.
void mdlRTW(SFcnRecord* S);
