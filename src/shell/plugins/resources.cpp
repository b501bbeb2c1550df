#include "shell/plugins/resources.h"

#include "shell/plugins/plugins.h"

namespace kvaro {
namespace {

Result<void> close_resource(ResourceTable& resources, ResourceId id) {
    return resources.close(id);
}

}  // namespace

Result<void> ResourceTable::close(ResourceId id) {
    const std::any object = TRY(find(id));  // Outlives the lock, since ending it may block or close others.
    const std::scoped_lock lock(mutex_);
    objects_.erase(id);
    return {};
}

ResourceId ResourceTable::insert(std::any object) {
    const std::scoped_lock lock(mutex_);
    objects_.emplace(++last_id_, std::move(object));
    return last_id_;
}

Result<std::any> ResourceTable::find(ResourceId id) const {
    const std::scoped_lock lock(mutex_);
    const auto entry = objects_.find(id);
    if (entry == objects_.end())
        return fail("Resource {} not found", id);
    return entry->second;
}

void add_resources_plugin(Dispatcher& commands) {
    commands.app().manage<ResourceTable>();
    commands.sync("plugin:resources|close", close_resource, {"rid"});
}

}  // namespace kvaro
