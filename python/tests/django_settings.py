"""Django settings for the validator's tests: the auth app on SQLite in
memory, with phrasemeter's validator the only one."""

SECRET_KEY = "phrasemeter tests only"
INSTALLED_APPS = ["django.contrib.auth", "django.contrib.contenttypes"]
DATABASES = {"default": {"ENGINE": "django.db.backends.sqlite3", "NAME": ":memory:"}}
DEFAULT_AUTO_FIELD = "django.db.models.AutoField"
USE_TZ = True
# Hashing fast, since the tests save users.
PASSWORD_HASHERS = ["django.contrib.auth.hashers.MD5PasswordHasher"]
AUTH_PASSWORD_VALIDATORS = [
    {
        "NAME": "phrasemeter.django.EntropyValidator",
        "OPTIONS": {"min_entropy": 3},
    },
]
