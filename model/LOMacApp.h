#pragma once

#include "platform/store/ObjectModel.h"

// The object model of the store file: the five entities and the steps that bring files written by
// earlier versions of the program up to date.
const platform::ObjectModel& LOMacAppModel();
