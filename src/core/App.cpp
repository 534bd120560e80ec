#include "core/App.h"

namespace quorvale {

void SaveRecord(App& app) { SaveConfig(app.Store, RecordBytes(app.Config)); }

}  // namespace quorvale
