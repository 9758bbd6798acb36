// Switches LC_NUMERIC to a German locale (decimal comma) for tests that
// must not depend on it. Uses an installed de_DE locale, else compiles one
// with localedef into the build folder (once; about a second). Returns
// false when neither works; the caller then skips.
#pragma once

bool UseGermanNumericLocale();
void RestoreCNumericLocale();
