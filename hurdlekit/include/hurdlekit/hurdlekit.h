// Everything the library offers.
#pragma once

#include "hurdlekit/column_stats.h"
#include "hurdlekit/covariance.h"
#include "hurdlekit/errors.h"
#include "hurdlekit/lognormal.h"
#include "hurdlekit/matrix.h"
#include "hurdlekit/matrix_ops.h"
#include "hurdlekit/penalized_wls.h"
#include "hurdlekit/preprocess.h"
#include "hurdlekit/records.h"
#include "hurdlekit/two_part.h"
