#include "core/App.h"

namespace quorvale {

void SaveRecord(App& app) {
  SaveConfig(app.Store, std::span<const uint8_t, BlockSize>(
                            reinterpret_cast<const uint8_t*>(&app.Config), BlockSize));
}

}  // namespace quorvale
