#include "core/App.h"

namespace quorvale {

void SaveRecord(SelfStore& store, const ConfigRecord& config) {
  SaveConfig(store, std::span<const uint8_t, BlockSize>(reinterpret_cast<const uint8_t*>(&config),
                                                        BlockSize));
}

}  // namespace quorvale
