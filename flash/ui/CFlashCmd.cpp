#include "flash/ui/CFlashCmd.h"

namespace flash {

CFlashCmd::CFlashCmd(std::FILE* /*table*/, int16_t debugLevel)
    : m_bDebug(debugLevel), m_pFlash(std::make_unique<FlashEngineOptions>()) {}

CFlashCmd::~CFlashCmd() = default;

}  // namespace flash
