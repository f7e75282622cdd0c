(function () {
  'use strict';
  for (const name of ['navigation', 'Navigation', 'NavigateEvent', 'NavigationDestination', 'NavigationHistoryEntry',
                      'NavigationTransition', 'NavigationCurrentEntryChangeEvent', 'NavigationActivation',
                      'NavigationPrecommitController']) {
    try { delete window[name]; } catch (e) {}
  }
})();
