// Anchors the platform library when a build holds none of its facilities yet.
namespace platform {}
