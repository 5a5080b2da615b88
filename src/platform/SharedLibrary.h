#pragma once

#include <dlfcn.h>

#include <memory>

/** A library of the system opened by the program when it first needs it rather than when it
    starts, so that a program that never uses it neither loads it nor needs it installed.

    Functions is a struct of function pointers, one per function used, named as the library names
    them; listFunctions (table) calls table.find (name, pointer) for each. The library is opened
    once and stays open for the life of the process. */
template <typename Functions>
class SharedLibrary
{
public:
    /** Opens soname and finds every function, once, from whichever thread asks first; the
        functions, or nullptr when the library is missing or lacks one of them. */
    static const Functions* open (const char* soname)
    {
        static const std::unique_ptr<Functions> loaded = [soname]
        {
            auto* handle = ::dlopen (soname, RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
                return std::unique_ptr<Functions>();

            auto functions = std::make_unique<Functions>();
            Finder finder { handle };
            functions->listFunctions (finder);

            if (! finder.foundAll)
            {
                ::dlclose (handle);
                return std::unique_ptr<Functions>();
            }

            return functions;
        }();

        return loaded.get();
    }

private:
    struct Finder
    {
        void* handle;
        bool foundAll = true;

        template <typename Function>
        void find (const char* name, Function& function)
        {
            function = reinterpret_cast<Function> (::dlsym (handle, name));
            foundAll = foundAll && function != nullptr;
        }
    };
};

/** Declares, inside a struct of functions for SharedLibrary, one pointer per function that
    LIST (X) names through X (name), and the listFunctions that finds them. */
#define KESTROLA_SHARED_LIBRARY_FUNCTIONS(LIST) \
    LIST (KESTROLA_SHARED_LIBRARY_POINTER) \
    template <typename Finder> \
    void listFunctions (Finder& finder) { LIST (KESTROLA_SHARED_LIBRARY_FIND) }

#define KESTROLA_SHARED_LIBRARY_POINTER(name) decltype (&::name) name = nullptr;
#define KESTROLA_SHARED_LIBRARY_FIND(name) finder.find (#name, name);
