// The SCSI request record lives with the SCSI layer.
#pragma once

#include "scsireq.h"
