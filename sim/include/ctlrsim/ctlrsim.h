#pragma once

// Everything of the controller simulator.
#include "ctlrsim/ByteOrder.h"
#include "ctlrsim/Calendar.h"
#include "ctlrsim/Device.h"
#include "ctlrsim/Faults.h"
#include "ctlrsim/Framing.h"
#include "ctlrsim/Kit.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"
#include "ctlrsim/SimClock.h"
