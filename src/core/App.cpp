/*
 * Hands the record to the store as its raw bytes, unconverted.
 */
#include "core/App.h"

namespace quorvale {

void SaveRecord(SelfStore& store, const ConfigRecord& config) {
  SaveConfig(store, RecordBytes(config));
}

}  // namespace quorvale
