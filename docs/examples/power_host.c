/* Serves one call-out of the power-management library with a host of its
   own: the example of docs/power-library.md. The device-library host fails
   every I2C request of the thermal drivers; this program installs a copy of
   it whose KECI_ExecuteI2C sends the request to the first adapter's I2C
   control, then reads the manufacturer and revision registers (0xFE, 0xFF)
   of the LM63 at 0x98 on line 1 through the call-out.

     VELMORAN_MACHINE=machine.json ./power-host */
#include <stdio.h>
#include <string.h>

#include "devlib/devices/Tool.h"
#include "devlib/machine/ToolMachine.h"
#include "power/core/KECI.h"
#include "power/core/KECI_Host.h"
#include "power/thermal/KT_ThermalI2C.h"

static DeviceData* adapter;

/* One byte register: {address, register} then the byte written, or
   {address, register} without a stop and one byte read back. */
static KT_Result ExecuteI2C(KECI_Handle handle, const void* input, void* output) {
  const KT_I2CRequest* request = input;
  KT_I2CResponse* response = output;
  uint8_t bytes[3];
  (void)handle;
  if (request->writeCount > 1 || request->readCount > 1 || ToolI2CSelectLine(adapter, (uint8_t)request->line) != 0)
    return KT_Result_Failed;
  bytes[0] = (uint8_t)request->address;
  bytes[1] = (uint8_t)request->registerIndex;
  bytes[2] = request->writeData[0];
  if (request->writeCount == 1) return ToolI2CWrite(adapter, 3, bytes, 0) == 0 ? KT_Result_OK : KT_Result_Failed;
  if (ToolI2CWrite(adapter, 2, bytes, 1) != 0) return KT_Result_Failed;
  return ToolI2CRead(adapter, (uint8_t)(request->address | 1), 1, response->data, 0) == 0 ? KT_Result_OK
                                                                                          : KT_Result_Failed;
}

static KT_Result ReadRegister(uint8_t address, uint8_t registerIndex, uint8_t* value) {
  KT_I2CRequest request;
  KT_I2CResponse response;
  KT_Result result;
  memset(&request, 0, sizeof request);
  memset(&response, 0, sizeof response);
  request.size = KT_I2CRecordSize;
  request.word1 = KT_I2CRequestWord1;
  request.line = KT_I2CThermalLine;
  request.address = address;
  request.registerIndex = registerIndex;
  request.word5 = KT_I2CRequestWord5;
  request.readCount = 1;
  response.size = KT_I2CRecordSize;
  result = KECI_ExecuteI2C(NULL, &request, &response);
  *value = response.data[0];
  return result;
}

int main(void) {
  char error[256] = "";
  KECI_Host host;
  const KECI_Host* devlibHost;
  uint8_t manufacturer = 0, revision = 0;
  int status = 0;
  if (!ToolInstallMachine(error)) {
    fprintf(stderr, "power_host: %s\n", error);
    return 1;
  }
  if (!ToolInitialize(error) || (adapter = ToolGetNextAdapter()) == NULL) return 1;
  ToolSelectAdapter(adapter);
  /* The host in force is the device-library host; keep every call-out of it
     but the one served here. */
  devlibHost = KECI_SetHost(NULL);
  host = *devlibHost;
  host.ExecuteI2C = ExecuteI2C;
  KECI_SetHost(&host);
  if (ReadRegister(0x98, 0xFE, &manufacturer) == KT_Result_OK && ReadRegister(0x98, 0xFF, &revision) == KT_Result_OK) {
    printf("sensor 0x98 on line 1: manufacturer 0x%02X, revision 0x%02X\n", manufacturer, revision);
  } else {
    fprintf(stderr, "power_host: the sensor did not answer\n");
    status = 1;
  }
  KECI_SetHost(devlibHost);
  if (!ToolSaveMachine(error)) {
    fprintf(stderr, "power_host: %s\n", error);
    return 1;
  }
  return status;
}
