// The database side of the runs over the connection layer and the dump component: the
// connection MyCon, the query qSQL and the dump component SQLDump1 with the backup's settings
// (database, routines, tables, rows, views, triggers; DisableKeys; commits every 50 rows).
#pragma once

#include <memory>

#include "dorsan/Engine.h"

namespace dorsan {

std::unique_ptr<DatabaseEngine> MakeMySQLEngine();

}  // namespace dorsan
