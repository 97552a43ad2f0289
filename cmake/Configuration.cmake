# Connection settings and built-in credentials are build settings; the programs read environment
# variables of the same names first (see README). Credentials are only ever given in the stored
# form of the credential codec (`credcodec encode`); the clear text never appears in the tree.
set(DORSAN_DB_HOST "127.0.0.1" CACHE STRING "Server address Dorsan connects to")
set(DORSAN_DB_PORT "3314" CACHE STRING "Port Dorsan connects to")
set(DORSAN_DB_USER "tervana_net" CACHE STRING "Account Dorsan logs in with")
# Stored form of the tervana_net password: Dorsan's own password and Pellark's net password.
set(DORSAN_NET_PASSWORD_STORED "cIF_A5kTgrArpDZVgr24U405" CACHE STRING "Stored form of the tervana_net password")
set(PELLARK_SUPPORT_PASSWORD_STORED "kn2Us5kTZrprUi63g520_4EE" CACHE STRING "Stored form of the destek password")
set(PELLARK_LOCAL_PASSWORD_STORED "ynX8RrcnzxUr0LAtgr" CACHE STRING "Stored form of the lokal password")
set(PELLARK_AGENT_PASSWORD_STORED "hDAUUrkTgrArpDZRUr24U405" CACHE STRING "Stored form of the tervana_agent password")
set(PELLARK_ADMIN_PASSWORD_STORED "goxCSrwIvkp0plFVw580_VE5" CACHE STRING "Stored form of the root password")

# Port of the sandbox server that the integration tests start (ctest fixture "mariadb").
set(DORSAN_TEST_DB_PORT "3320" CACHE STRING "Port of the test server started by ctest")
