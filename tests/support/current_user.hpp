#pragma once
// The id of the user the tests run as (POSIX systems only), as decimal text.

#include <string>

std::string currentUserId();
