// The development program reads its data from the folder "Data" in the working directory.
#include "assets/data_files.h"

namespace vantorel {

DataFiles openProgramData(std::ostream& console) { return DataFiles("Data", console); }

} // namespace vantorel
