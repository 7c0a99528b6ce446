#pragma once
// The process-wide pointer to the enumerator's list of devices, which the
// flat device interface indexes with a handle's device number. Null until
// the flat interface's initialisation has succeeded.

#include <boost/ptr_container/ptr_vector.hpp>

#include "devlib/core/CGraphicsDevice.h"
#include "devlib/core/DeviceData.h"

namespace devlib {

using DeviceList = boost::ptr_vector<CGraphicsDevice>;

DeviceList* GetDeviceList();
void SetDeviceList(DeviceList* list);

// The device of a handle: null for a null handle, while there is no list, and
// for a device number outside the list (negative ones included).
CGraphicsDevice* DeviceOf(const DeviceData* handle);

// The listed device of the current device's handle, as the flat interface
// finds it: null when there is no current device or no list.
CGraphicsDevice* CurrentListedDevice();

}  // namespace devlib
