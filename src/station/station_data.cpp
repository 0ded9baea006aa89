#include "station/station_data.h"

StationData station_data;
