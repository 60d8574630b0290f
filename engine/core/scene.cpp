/*
 * Forwards scene calls to the running application's world, which holds the scenes, the pending
 * loads and the event; without a world, World::Current() asserts.
 */
#include "engine/core/scene.hpp"

#include "engine/core/world.hpp"

namespace engine {

void SceneManager::RegisterScene(std::string name, std::function<void()> build) {
    World::Current().RegisterScene(std::move(name), std::move(build));
}
bool SceneManager::HasScene(std::string_view name) { return World::Current().HasScene(name); }
std::vector<std::string> SceneManager::SceneNames() { return World::Current().SceneNames(); }
void SceneManager::LoadScene(std::string_view name) { World::Current().RequestSceneLoad(name); }
// Answers null, after an error is logged, when the name is not registered, so check the result
// before using it.
std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name) {
    return World::Current().RequestSceneLoadAsync(name);
}
const std::string& SceneManager::ActiveSceneName() { return World::Current().ActiveSceneName(); }
Event<const std::string&>& SceneManager::sceneLoaded() { return World::Current().sceneLoaded(); }

}  // namespace engine
