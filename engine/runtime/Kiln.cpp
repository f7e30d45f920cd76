// Translation unit that anchors the engine library while it grows.
namespace Kiln { int engineLibraryVersion() { return 1; } }
