# Pellam.dll
