import { ShopSwitches } from './store-settings.service';

export type Feature = 'inventory' | 'warehouses' | 'shifts' | 'ledger' | 'restaurant' | 'pharmacy' | 'pos' | 'radar' | 'chat' | 'support_chat';

/** Whether the shop's switches turn a feature on. */
export function featureOn(feature: Feature, s: ShopSwitches): boolean {
  switch (feature) {
    case 'radar': return s.radar || s.supportSession;
    case 'chat': return s.chat || s.supportSession;
    case 'support_chat': return s.supportChat || s.supportSession;
    default: return s[feature];
  }
}
