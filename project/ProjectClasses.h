// Start-up of the document layer.
//
// RegisterProjectClasses registers every persistent document class built
// so far with the class library (so the project reader can create them by
// the names a stream holds), installs the plain CUG as the document class
// of module types that name no other, and registers the built-in module
// types. Call it once before any project is read; further calls change
// nothing. Areas that add document classes register them with their own
// init functions and bind their factories into the module registry.
//
// Threads: library load / GUI thread.
#pragma once

namespace tw {
void RegisterProjectClasses();
}
