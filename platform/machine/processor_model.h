#pragma once
// The processors the machine can be, oldest first: what the program's
// processor check finds (MOVARIX_CPU chooses one).

namespace platform {

enum class ProcessorModel { I8086, I80186, I80286, I80386, I80486 };

}  // namespace platform
