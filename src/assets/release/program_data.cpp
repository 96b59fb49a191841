// The release program serves its data from the export it was built from: filelist.h and the
// headers it includes, found through the include path set by the build.
#include "assets/data_files.h"
#include "assets/embedded_data_source.h"

#include <stddef.h>

namespace vantorel {
namespace {
namespace exported {
#include "filelist.h"
} // namespace exported
} // namespace

DataFiles openProgramData(std::ostream& console) {
    return DataFiles(std::make_unique<EmbeddedDataSource>(NUM_FILES, exported::FILE_NAME_TABLE,
                                                          exported::FILE_PTR_TABLE, exported::FILE_SIZE_TABLE),
                     console);
}

} // namespace vantorel
