// Anchors the library when it holds no other source yet.
namespace hurdlekit {}
