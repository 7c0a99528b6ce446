// The locking callbacks of a call-out context: the library's own, kept in
// the context, not served by the host.
#include "power/core/KECI.h"
#include "power/core/KT_Debug.h"

extern "C" {

void KECI_SetLockingCallbacks(KECI_Handle handle, void* context, KECI_LockCallback lock, KECI_LockCallback unlock) {
  if (lock == nullptr || unlock == nullptr) {
    KT_AssertionFailed("lock != NULL && unlock != NULL", "invalid lock or unlock callback", __FILE__, __LINE__,
                       __func__);
    return;
  }
  if (handle == nullptr) return;
  handle->lockContext = context;
  handle->lock = lock;
  handle->unlock = unlock;
}

}  // extern "C"
