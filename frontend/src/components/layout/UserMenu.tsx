import { motion } from 'framer-motion';
import { LogOut } from 'lucide-react';
import { popupMotion } from '../../lib/motion';
import { useAuthStore } from '../../stores/authStore';
import { useNavigationStore } from '../../stores/navigationStore';

export function UserMenu({ onClose }: { onClose: () => void }) {
  const logout = useAuthStore((s) => s.logout);
  const navigate = useNavigationStore((s) => s.navigate);

  return (
    <motion.div
      {...popupMotion}
      role="menu"
      className="absolute right-0 top-full z-30 mt-2 w-44 overflow-hidden rounded-lg border border-gray-200 bg-white py-1 shadow-lg"
    >
      <button
        type="button"
        role="menuitem"
        className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm text-gray-700 hover:bg-gray-50"
        onClick={() => {
          onClose();
          navigate('profile');
        }}
      >
        Profile
      </button>
      <button
        type="button"
        role="menuitem"
        className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm text-red-600 hover:bg-red-50"
        onClick={async () => {
          await logout().catch(() => undefined);
          navigate('login');
        }}
      >
        <LogOut size={16} />
        Sign out
      </button>
    </motion.div>
  );
}
