// Which learnable controls are on screen: every element that carries a
// data-module-id, found while learning is on. A counter changes with every
// registration and removal so that the overlay redraws.
import { createStore } from 'zustand/vanilla';
import { moduleKindOf, type ModuleKind } from './moduleIds';

export interface RegisteredModule {
  element: Element;
  kind: ModuleKind;
}

export interface ModuleRegistryState {
  modules: Map<string, RegisteredModule>;
  counter: number;
}

export const moduleRegistry = createStore<ModuleRegistryState>(() => ({ modules: new Map(), counter: 0 }));

export function registerModule(id: string, element: Element): void {
  const { modules, counter } = moduleRegistry.getState();
  if (modules.get(id)?.element === element) return;
  const next = new Map(modules);
  next.set(id, { element, kind: moduleKindOf(id) });
  moduleRegistry.setState({ modules: next, counter: counter + 1 });
}

export function unregisterModule(id: string): void {
  const { modules, counter } = moduleRegistry.getState();
  if (!modules.has(id)) return;
  const next = new Map(modules);
  next.delete(id);
  moduleRegistry.setState({ modules: next, counter: counter + 1 });
}

// Registers what the document holds now and removes what left it.
export function syncModulesFromDocument(root: ParentNode = document): void {
  const found = new Map<string, Element>();
  root.querySelectorAll('[data-module-id]').forEach((element) => {
    const id = element.getAttribute('data-module-id');
    if (id && !found.has(id)) found.set(id, element);
  });
  for (const id of moduleRegistry.getState().modules.keys()) {
    if (!found.has(id)) unregisterModule(id);
  }
  for (const [id, element] of found) registerModule(id, element);
}

// Follows the document until the returned function is called.
export function watchModules(root: Element = document.body): () => void {
  syncModulesFromDocument(root);
  const observer = new MutationObserver(() => syncModulesFromDocument(root));
  observer.observe(root, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-module-id'] });
  return () => observer.disconnect();
}
